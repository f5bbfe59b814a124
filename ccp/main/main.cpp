// orvell: the program's entry.
#include "ccp/startup.h"

int main(int argc, char** argv) { orvell::StartUp(argc, argv); }
