#include "pages/Paging.h"

uint8_t pagingFlag = 0;
