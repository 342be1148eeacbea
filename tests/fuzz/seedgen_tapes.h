// The tape fuzz targets' seeds, written by makefuzzseeds with the others.
#pragma once

#include <map>
#include <string>

using Tseedfiles = std::map<std::string, std::map<std::string, std::string>>;  // target -> name -> bytes

// Adds the seeds of the tzx, csw, pok, text, pzx, warajevo and mdr targets.
void addtapeseeds(Tseedfiles& seeds);
