// tavelin-batch: the analysis of the Tavelin window from the command line.
#include "batch/batch_run.h"

int main(int argc, char** argv) {
    return batch_main(argc, argv);
}
