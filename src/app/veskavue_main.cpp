#include "fits/atomic_file.h"
#include "ui/viewer_main.h"

int main(int argc, char** argv) {
  vv::AtomicFile::prepareProcess();  // before Qt starts its threads
  return vv::runViewer(argc, argv);
}
