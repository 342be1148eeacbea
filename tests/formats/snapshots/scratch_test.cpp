/*
 * Replays one generated case from the file named by the CRASH environment variable: all but its
 * first byte become choices for generating a document of several files. It prints checkdocument's
 * verdict with up to eight faults, loads each file into one document, and edits each file's
 * records in turn. It then dumps that document, saves it as d.vrm, reads it back and dumps it
 * again.
 */
#include "snapshotdocuments.h"
#include "support/testsupport.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
using namespace snapshotdocuments;
static void dump(const TSpectrumFile& f){
  for(int i=0;i<f.getblockcount();++i) { int t=f.getblocktype(i); if (t>=87&&t<=92) continue; printf("%3d #%d t%d %s|%s len=%d addr=%d\n",i,f.getblocknumber(i),t,f.getblockname(i).c_str(),f.getblockinfo(i).c_str(),f.getblocklength(i),f.getblockaddress(i,false)); }
  for (auto& r : findsnapshots(f)) printf("range %d..%d [%d..%d] named %d\n", r.first, r.last, r.earliest, r.latest, r.named);
}
TEST(Scratch, Crash){
  std::string b = readtestfile(getenv("CRASH"));
  Tbytechoices c(std::string_view(b).substr(1));
  Tgenerated g = generatedocument(c, 1);
  printf("files:"); for (size_t f=0; f<g.files.size(); ++f) printf(" %s(edit %d)", g.files[f].name.c_str(), g.edits[f]); printf(" explode=%d\n", g.explode);
  Tcounts x, y; std::vector<std::string> faults; bool ok = checkdocument(g, x, y, &faults);
  printf("ok=%d\n", ok); for (size_t i=0;i<faults.size() && i<8;++i) printf("%s\n", faults[i].c_str());
  TSpectrumFile doc;
  // Each file's records start at the count before it loads, so the edits touch only that file's
  // range.
  for (size_t f=0; f<g.files.size(); ++f){ int start=doc.getblockcount(); loaddocument(doc,g.files[f].bytes,g.files[f].name); if(g.explode) doc.explodeall(true,nullptr); int last = editrecords(doc,start,doc.getblockcount()-1,g.edits[f]); printf("file %zu: %d..%d\n", f, start, last);}
  dump(doc);
  // The reloaded document is exploded the same way, so its dump lines up with the first one.
  Tsaved m = savedocument(doc,"d.vrm"); TSpectrumFile back; loaddocument(back,m.bytes,"d.vrm"); if(g.explode) back.explodeall(true,nullptr); printf("---- back\n"); dump(back);
}
