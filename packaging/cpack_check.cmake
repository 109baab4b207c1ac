# Run by cpack: a package installs to /usr/bin, which users cannot write, so the
# programs in it must keep their stamp in the configuration folder.
if(NOT CPACK_BRISALO_STAMP_IN_CONFIG_DIR)
  message(FATAL_ERROR "configure the package build with -DBRISALO_STAMP_IN_CONFIG_DIR=ON")
endif()
