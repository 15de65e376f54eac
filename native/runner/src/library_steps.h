#pragma once
// Loads a shared library in steps: the libraries it needs first, one at a time and the deepest first, then the
// library itself. The dynamic loader holds one lock for the whole of a dlopen, dependencies, relocations and
// constructors included, and every other dlopen or dlsym of the process waits for it: loaded in one call, the
// application library's tree kept the toolkit's start (which loads its own modules) waiting for tens of
// milliseconds; in steps it waits for one library at most.
//
// The result is the same as one dlopen of the library: the same files, the same symbol scopes (each library's own
// tree), constructors in dependency order. A library that cannot be found or loaded on its own is left to the last
// step, which loads it as the one call would.

#include <string>
#include <vector>

// The libraries `path` needs that are not loaded yet, deepest first, each as a file path when it was found in the
// run paths of the library that names it, else as the name the dynamic loader searches for; `path` itself is not
// among them. An unreadable file needs nothing.
std::vector<std::string> librarySteps(const std::string& path);

// The file the dynamic loader finds for `name` when no run path names it: the first in the environment's folders, then
// in the system's (those of the C library, then /usr/lib and /lib); empty when none holds it. A path is itself.
std::string systemLibraryFile(const std::string& name);

// Called before each step: it may wait, while another thread has its turn at the loader.
using BetweenSteps = void (*)();

// Loads each of librarySteps(path) with `flags`, leaving `path` itself to the caller.
void loadLibrarySteps(const std::string& path, int flags, BetweenSteps between = nullptr);

// loadLibrarySteps, then `path` with `flags`: the handle of `path`, or null (dlerror() tells why).
void* loadLibraryInSteps(const std::string& path, int flags, BetweenSteps between = nullptr);
