/*
 * Runs tessera-server: every argument, program name included, goes to RunExamServer, whose result
 * is the exit status.
 */
#include "ExamServer.h"

int main(int argc, char** argv) { return RunExamServer(std::vector<std::string>(argv, argv + argc)); }
