// quorvex: the window program.
#include "app/QuorvexStartup.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    quorvex::PreparePlatform();
    quorvex::Application app(argc, argv);
    return quorvex::RunQuorvex(app);
}
