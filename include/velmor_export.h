#ifndef VELMOR_EXPORT_H
#define VELMOR_EXPORT_H
/* The library is built with hidden visibility: only what carries VELMOR_API
   (the C API, the plug-in callbacks and what plug-ins need) is exported. */
#define VELMOR_API __attribute__((visibility("default")))
#endif
