/* A start library for the boot program's tests: Init answers what the
   environment's VEK_TEST_START_ANSWER says (1 when unset) and leaves a mark
   file named by VEK_TEST_START_MARK. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) int Init(uintptr_t instance, uintptr_t argument)
{
    const char* mark = getenv("VEK_TEST_START_MARK");
    const char* answer = getenv("VEK_TEST_START_ANSWER");
    if (mark != NULL) {
        FILE* file = fopen(mark, "a");
        if (file != NULL) {
            fprintf(file, "Init %d\n", instance != 0 && argument == 0);
            fclose(file);
        }
    }
    return answer != NULL ? atoi(answer) : 1;
}
