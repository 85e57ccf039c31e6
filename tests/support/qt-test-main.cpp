// The main() of a program of Qt Test classes (see qt-test-main.h):
//   <program> <case> [Qt Test options...]   runs one class
//   <program> --list                        names the classes
#include "tests/support/qt-test-main.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace zelvora_test {
namespace {

struct Case {
    AppKind app;
    RunCase run;
};

std::map<std::string, Case> &cases()
{
    static std::map<std::string, Case> all;
    return all;
}

// As Qt Test's own main macros make it.
std::unique_ptr<QCoreApplication> makeApplication(AppKind kind, int &argc, char **argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (kind == AppKind::Widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else if (kind == AppKind::Core)
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (app)
        app->setAttribute(Qt::AA_Use96Dpi, true);
    return app;
}

int usage(const char *program)
{
    fprintf(stderr, "usage: %s CASE [Qt Test options] | --list\ncases:\n", program);
    for (const auto &[name, c] : cases())
        fprintf(stderr, "  %s\n", name.c_str());
    return 2;
}

} // namespace

bool registerCase(const char *file, AppKind app, RunCase run)
{
    const std::string name = QFileInfo(QString::fromUtf8(file)).completeBaseName().toStdString();
    cases()[name] = Case{app, run};
    return true;
}

} // namespace zelvora_test

int main(int argc, char **argv)
{
    using namespace zelvora_test;
    if (argc < 2)
        return usage(argv[0]);
    if (strcmp(argv[1], "--list") == 0) {
        for (const auto &[name, c] : cases())
            printf("%s\n", name.c_str());
        return 0;
    }
    const auto found = cases().find(argv[1]);
    if (found == cases().end())
        return usage(argv[0]);
    // The case's name goes; Qt Test sees the program and its own options.
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    argv[--argc] = nullptr;
    const auto app = makeApplication(found->second.app, argc, argv);
    return found->second.run(argc, argv);
}
