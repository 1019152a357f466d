/*
 * Holds the single application info of the process, created on first use.
 */
#include "shell/VhApplicationInfo.h"

TVhApplicationInfo& VhApplicationInfo() {
    static TVhApplicationInfo info;
    return info;
}
