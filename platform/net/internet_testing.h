#pragma once
// Test controls of the HTTP layer.

namespace net_test {

// How many seconds a server may send nothing before its transfer has failed
// (60 unless set); 0 sets the usual 60 again.
void SetStallSeconds(long seconds);

}  // namespace net_test
