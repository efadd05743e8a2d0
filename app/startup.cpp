/*
 * Creates the application, then builds, shows and runs the main form inside guarded().
 */
#include <memory>

#include "large_pages.h"
#include "main.h"
#include "platform/application.h"
#include "platform/guard.h"

int main(int argc, char* argv[])
{
    kawarin::preferLargePages();
    kawarin::platform::Application application(argc, argv);
    std::unique_ptr<TForm1> form;
    kawarin::platform::guarded([&] {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        Form1->show();
        kawarin::platform::Application::exec();
    });
    // Cleared while `form` still owns the object, which is destroyed at return.
    Form1 = nullptr;
    return 0;
}
