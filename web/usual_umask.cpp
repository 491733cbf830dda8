// emscripten starts its programs with a umask of 0777 (its own file system
// applies none), so a new file whose mode is computed from the umask, as
// ReplaceFile computes it, would be unreadable: in the browser's folder and,
// under node, on disk. The programs start with the usual 022 instead.
#include <sys/stat.h>

namespace {
const bool usual_umask = (::umask(022), true);
}  // namespace
