// DOS services of the runtime: arguments, files, directory search, vectors,
// far heap, ending the program, and the fatal-error path.
#pragma once

#include <stdint.h>

#include "boundary.h"

// Command line, from the PSP command tail: blank-separated words, where a
// double-quoted run may hold blanks.
int16_t ParamCount();
// Argument n (1-based) into out (NUL-terminated, at most max - 1 characters);
// empty when n is out of range.
void ParamStr(int16_t n, char* out, int16_t max);

// Files of 1-byte records. A handle of 0 is never a valid open file.
struct DosFile {
  uint16_t handle;
  bool open;
};
// Opens name for reading; returns the DOS error code (0 on success).
uint16_t FileOpen(DosFile& f, const char* name);
// Reads up to count bytes into far memory; returns the number delivered.
// A DOS error is fatal.
uint16_t FileRead(DosFile& f, FarPtr buffer, uint16_t count);
uint32_t FileSize(DosFile& f);  // fatal on error; DOS sizes are unsigned 32-bit
void FileClose(DosFile& f);     // fatal on error (also for a file that is not open)

// Directory search. The found name (at most 12 characters) is copied into
// name, which holds at least 13 bytes. Both return false when nothing (more)
// matches.
bool FindFirst(const char* pattern, uint8_t attributes, char* name);
bool FindNext(char* name);

FarPtr GetIntVec(uint8_t n);
void SetIntVec(uint8_t n, FarPtr handler);

// A block of far memory of at least bytes bytes, at offset 0 of its segment;
// {0, 0} when DOS has no block that large.
FarPtr FarAlloc(uint32_t bytes);
void FarFree(FarPtr block);

// Gives the rest of this time slice to the system (INT 2Fh, AX = 1680h).
void ReleaseTimeSlice();

// The program's exit procedure: called once before any end of the program,
// normal or fatal, so that the program can give back what it took.
void SetExitProcedure(void (*procedure)());

// Ends the program with an exit code (after the exit procedure).
[[noreturn]] void Halt(uint8_t code);

// Fatal error: the exit procedure, then a report that names the DOS error
// and what was being done, then the end with a non-zero exit code.
[[noreturn]] void FatalError(uint16_t dos_error, const char* what);
// The same end for a failure that is not DOS's: the exit procedure, then
// the report line as given, then the end with the same exit code.
[[noreturn]] void FatalReport(const char* line);
