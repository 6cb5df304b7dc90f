#pragma once
// The command's first step on its system, before it reads an argument: the arguments as
// UTF-8 and the standard streams as bytes, as the jobs take them everywhere, and the system's
// ways of ending a process made into failures that the jobs report.

namespace zantro::app {

// May replace argc and argv with the same arguments in UTF-8; they live until the process
// ends.
void startCommand(int& argc, char**& argv);

}  // namespace zantro::app
