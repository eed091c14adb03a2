// The device layer and the mixer share one set of Win32-style basics, so a
// plug-in may include both headers in one file.
#include <gtest/gtest.h>

#include "platform/dinput/dinput.h"
#include "platform/dsound/dsound.h"

namespace {

TEST(SharedResults, BothHeadersAgreeOnSuccessAndFailure) {
  struct Case {
    HRESULT hr;
    bool failed;
  };
  const Case cases[] = {
      {DS_OK, false},          {DI_OK, false},          {DI_NOEFFECT, false},
      {DSERR_GENERIC, true},   {DIERR_GENERIC, true},   {DSERR_BUFFERLOST, true},
      {DIERR_INPUTLOST, true}, {DSERR_INVALIDPARAM, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FAILED(c.hr), c.failed) << c.hr;
    EXPECT_EQ(SUCCEEDED(c.hr), !c.failed) << c.hr;
  }
  // The codes both layers name alike keep one value.
  EXPECT_EQ(DSERR_GENERIC, DIERR_GENERIC);
  EXPECT_EQ(DSERR_INVALIDPARAM, DIERR_INVALIDPARAM);
  EXPECT_EQ(DSERR_OUTOFMEMORY, DIERR_OUTOFMEMORY);
}

}  // namespace
