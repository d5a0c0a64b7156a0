/* A shared object that carries only the first export of the scaling
   library's table, so binding stops at the second name. */
unsigned swscale_version(void) { return 0; }
