#pragma once
// One pass of the program: the photos queued for one gallery and one whole
// "Transferir" command (UploadRun over the real FTP, HTTP and image clients),
// driven by a Qt event loop on the calling thread as the window drives it,
// each service timed by a forwarding decorator: the FTP operations on their
// connections' own threads, each registration from its start to its end, the
// preparation done in this process, and the events the window's thread
// handled (the run's steps) as UI. Runs under a TimedApplication.
#include <string>
#include <vector>

#include "bench/run/bench_world.h"

namespace pelicarta::bench {

// faithfulPreparation: the preparation cannot plan a reduced decode, so every
// photo is decoded at full size (the reference's preparation); it prepares in
// this process. Otherwise `worker` names the pelicarta-prep program, whose
// pool prepares ahead of the upload as the window's does; empty, the photos
// are prepared in this process one after another, each at its turn (the way
// before the pool).
PassResult runProgram(const BenchWorld& world, const std::vector<std::string>& photos, int gallery,
                      bool faithfulPreparation, const std::string& worker);

}  // namespace pelicarta::bench
