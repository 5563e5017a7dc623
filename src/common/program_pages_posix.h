#pragma once
// POSIX only: the pages of the program's code, mapped before it runs.

// Maps every page of the program's code and constant data in one request, where the code would
// otherwise fault them in a few at a time as it first runs them: in a virtual machine each such
// fault costs as much as mapping a hundred pages at once. The pages are the page cache's, shared
// with every other copy of the program. Nothing where the system cannot (before Linux 5.14).
void MapProgramAhead();
