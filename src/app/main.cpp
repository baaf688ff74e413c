#include "app.h"

int main(int argc, char** argv) {
    app::Options options;
    if (auto status = app::ParseOptions(argc, argv, options)) return *status;
    // Static: in a page the browser runs the frames after main has returned.
    static app::App app(options);
    return app.Run();
}
