/*
 * Parses the arguments, then runs the app or returns the parser's status.
 */
#include "app.h"

int main(int argc, char** argv) {
    app::Options options;
    if (auto status = app::ParseOptions(argc, argv, options)) return *status;
    return app::App(options).Run();
}
