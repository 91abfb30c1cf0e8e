/*
 * Hands the command line to Program::run and returns its result as the exit code.
 */
#include "app/program.h"

int main(int argc, char** argv)
{
    return owl::Program::run(argc, argv);
}
