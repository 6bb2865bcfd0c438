# How the browser build links reljoin (web/build.sh): a factory function
# that the page's worker calls once per run, with the program's own memory
# file system, environment and exit status. C++ exceptions stay on, so
# running out of memory ends a run with the program's own message, as it
# does natively.
target_compile_options(reljoin_core PUBLIC -fexceptions)
target_link_options(reljoin PRIVATE
  -fexceptions
  -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=2GB
  -sMODULARIZE=1
  -sEXPORT_NAME=createReljoin
  -sENVIRONMENT=worker
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=1
  -sEXPORTED_RUNTIME_METHODS=FS,ENV,callMain)
