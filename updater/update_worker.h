#pragma once
// The update worker: fetches the update list, chooses the update for the
// installed version, asks, downloads the package and unpacks it into the
// install folder, reporting every step in the progress dialog.
#include <atomic>
#include <cstdint>
#include <string>

class TiXmlDocument;
class TiXmlElement;
class cProgressDialog;

namespace net {
struct Handle;
}

// The thread's body. stop is set by the main thread when the user cancels:
// downloads end at the next chunk and nothing more is installed.
int UpdateWorker(cProgressDialog& dialog, const std::atomic<bool>& stop);

// The update for this product and version among the list's products: one
// for exactly the installed version beats one for any version (from 0),
// the first of equals wins. Versions are compared as the floats they are
// stored as. target receives the chosen "to" when it has one.
const TiXmlElement* ChooseUpdate(const TiXmlElement* root, const std::string& product_title, float current_version,
                                 float* target_version);

// The downloaded list's root element ("update", else "updater"), or nullptr
// when the list did not arrive whole (list_ok false), is nested too deeply
// or does not parse. The list's text is released either way; doc keeps the
// parsed elements.
const TiXmlElement* ParseUpdateList(TiXmlDocument& doc, std::string& list, bool list_ok);

// "%f" without its trailing zeros, and without the point when nothing
// follows it ("2.5", "2").
std::string FormatVersion(float version);
// Bytes as MiB with two decimals.
std::string FormatSize(int64_t bytes);
// The download question with its placeholders filled in.
std::string DownloadQuestion(const std::string& product, float from, float to, int64_t size);

int64_t GetContentLength(net::Handle* request);
// Creates path and its missing parents, recording each folder it made (outer
// first) in the created folders. true when the folder exists afterwards.
bool CreateDirectoryRecursive(const std::string& path);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);
