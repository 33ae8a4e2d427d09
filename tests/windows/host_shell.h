// The host's Unix programs from a test under Wine: Wine starts them, though it hands back no
// handle to wait on, so each job is a shell script that ends by renaming its "done" file into
// place, and this side waits for that file. Paths are Unix names; Z: is the Unix root in Wine.
#pragma once

#include <string>

namespace orvo_test {

/// The Windows name of a Unix path.
std::string windowsName(const std::string& unixName);

/// A fresh folder under base (created when missing) for one job; programs run at the same time
/// never share one, and a folder left by an earlier run is passed over. Throws
/// std::runtime_error.
std::string jobFolder(const std::string& base);

void writeTextFile(const std::string& unixName, const std::string& text);

/// Runs body with sh in folder and returns what it wrote to its "done" file (the exit status of
/// the body's last command), waiting two minutes at most. Its output goes to folder/log. What the
/// body leaves running in the background runs on. Throws std::runtime_error.
std::string runHostScript(const std::string& folder, const std::string& body);

}  // namespace orvo_test
