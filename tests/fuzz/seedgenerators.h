// The seed generators of the fuzz targets, each writing its targets' seeds
// into <folder>/<target>/. makefuzzseeds runs them all, with its own seeds,
// so `scripts/fuzz.sh --seeds` writes every seed again. Each takes the seeds
// folder and returns 0 on success.
#pragma once

#include <string>

// Writes <folder>/<target>/<name>, making the folders; false (with a line on
// stderr) when it cannot.
bool writeseed(const std::string& folder, const std::string& target, const std::string& name,
               const std::string& bytes);

int writebasicseeds(const std::string& seeds);
int writeblockclipboardseeds(const std::string& seeds);
int writepictureseeds(const std::string& seeds);
int writesnapshotseeds(const std::string& seeds);
