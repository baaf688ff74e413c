// brakmoor-test-postgres start|stop STATE: starts the private PostgreSQL cluster that a test program's
// tests share and writes where it is to STATE, or stops the one STATE names.
#include <iostream>
#include <string>

#include "support/postgres/postgres_cluster.h"

int main(int argc, char** argv) {
    std::string command = argc == 3 ? argv[1] : "";
    if (command != "start" && command != "stop") {
        std::cerr << "usage: brakmoor-test-postgres start|stop STATE\n";
        return 2;
    }
    try {
        if (command == "start") {
            test_support::PostgresCluster::Start().WriteState(argv[2]);
        } else {
            test_support::PostgresCluster::Attach(argv[2]).Stop();
            std::filesystem::remove(argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "brakmoor-test-postgres: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
