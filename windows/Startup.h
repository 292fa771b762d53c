#pragma once
// Builds every window in the start-up order, each completely before the
// next; throws what the first failing construction threw.
void CreateWindows();
// Destroys them (tests build a fresh program for each case).
void DestroyWindows();
