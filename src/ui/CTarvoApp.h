#pragma once

class CSingleInstance;

// Starts the program on an application object that exists already: the
// main window, the answer to later starts, and SIGTERM and SIGINT ending
// the program as the menu's Exit does.
class CTarvoApp
{
public:
    explicit CTarvoApp(CSingleInstance& instance);

    // Runs until the main window has closed; the program's exit status.
    int Run();

private:
    CSingleInstance& m_instance;
};
