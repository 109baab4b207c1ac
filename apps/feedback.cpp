/*
 * Passes the command line to RunFeedback and exits with its result.
 */
#include "shell/ui/feedbackwindow.h"

int main(int argc, char** argv) { return brisalo::RunFeedback(argc, argv); }
