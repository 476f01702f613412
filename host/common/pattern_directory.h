// A pattern given as a host path ("/home/me/My Art/x.ans", "art/*.ans"):
// the run starts with its directory as the DOS current directory, and the
// program gets the last part alone, so that neither the length of the host
// path nor its blanks and quotes have to pass through the DOS command line,
// and the status row shows the file's own name.
#pragma once

#include "command_line.h"

namespace sg {

// Moves the directory part of the pattern (argument 1 of dos_words, where it
// has a "/" and names a host directory) into options.directory and leaves
// the last part: a file's DOS name where it names a file, also for a bare
// host name.
void StartInPatternDirectory(HostOptions& options);

}  // namespace sg
