// Window tests driven by real mouse and key events: they run on an X server of their own
// (Xvfb, on the first free display it finds) with the xcb platform, as a desktop would show
// them. The server ends with the tests, also when they die.

#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool SoloLista(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

// Starts Xvfb; answers its process and display number, or -1 when it could not start.
pid_t IniciarXvfb(int &pantalla)
{
    int tubo[2];
    if (pipe(tubo) != 0)
        return -1;
    const pid_t padre = getpid();
    const pid_t hijo = fork();
    if (hijo == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != padre)
            _exit(127);
        close(tubo[0]);
        const std::string fd = std::to_string(tubo[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(tubo[1]);
    if (hijo < 0) {
        close(tubo[0]);
        return -1;
    }
    // Xvfb writes the display it took once it accepts connections.
    std::string numero;
    char c = 0;
    while (read(tubo[0], &c, 1) == 1 && c != '\n')
        numero += c;
    close(tubo[0]);
    if (numero.empty()) {
        kill(hijo, SIGKILL);
        waitpid(hijo, nullptr, 0);
        return -1;
    }
    pantalla = std::atoi(numero.c_str());
    return hijo;
}

} // namespace

int main(int argc, char **argv)
{
    if (SoloLista(argc, argv)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    int pantalla = -1;
    const pid_t xvfb = IniciarXvfb(pantalla);
    if (xvfb < 0) {
        std::fprintf(stderr, "These tests need Xvfb (package xvfb), which could not be started.\n");
        return 1;
    }
    setenv("DISPLAY", (":" + std::to_string(pantalla)).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    int resultado = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        resultado = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return resultado;
}
