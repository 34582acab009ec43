// metror's exit statuses; 1 to 3 also come from the start-up (common/start_up.h), 2 shared
// with a rejected keyword.
#ifndef METROR_EXIT_STATUS_H
#define METROR_EXIT_STATUS_H

enum {
  METROR_START_DECLINED = 2,  // any key but space at the prompt
  METROR_RUN_COMPLETED = ' ',  // 32: the code of the space key that started the run
};

#endif
