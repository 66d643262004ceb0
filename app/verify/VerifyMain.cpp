// kestrin-dash-verify: re-simulates one replay (standard input) for kestrin-dash-server and writes its score.
#include "app/verify/ChildVerifier.h"

int main(int argc, char** argv) {
    return kd::app::runVerifyChild(argc, argv);
}
