#pragma once
// The French wording of a system error, for every message that gives the
// reason an operation on a file failed. One wording per error, so that the
// same cause reads the same wherever it is met.
#include <QString>

QString SystemReason(int error);
