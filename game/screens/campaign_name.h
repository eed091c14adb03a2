#pragma once
// Mission names from mission files and savegames become paths below
// campaign/ ("campaign/<name>.xml", "campaign/<image>"). A name that holds a
// folder separator or ".." could reach outside that folder, so such names
// are refused wherever they are read or recorded.

// True for a name without '/', '\' and "..". An empty name is safe.
bool IsSafeCampaignName(const char* name);
