#pragma once
// The program holds the FTP password in plain while it runs; a crash must not
// write it into a core file. Called first thing by every executable.
namespace pelicarta {

// Sets this process's core file size limit (soft and hard) to 0, so that
// neither it nor a program it starts writes a core file, and marks it not
// dumpable, so that a core-dump handler of the system (a pipe in
// core_pattern, which the size limit does not stop) gets no dump either under
// the default fs.suid_dumpable. Returns false when either call failed; the
// program goes on anyway.
bool disableCoreDumps();

}  // namespace pelicarta
