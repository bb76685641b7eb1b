// quorvel-server: the reference game server.
#include "gameserver/cli/Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return gs::runCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
