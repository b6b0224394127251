// sivo: load one HTML document and query it with CSS selectors.
#include "main/run_main.hpp"

int main(int argc, char** argv) { return cli::runMainFromProcess(argc, argv); }
