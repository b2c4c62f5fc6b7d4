# cmake -DSOURCE_DIR=... -DDEST_DIR=... -P copy_demo_assets.cmake
# Copies the demo's asset folder, except the project text (it is embedded), copying only changed files.
file(GLOB_RECURSE assets RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
file(MAKE_DIRECTORY ${DEST_DIR})
foreach(asset ${assets})
  if(asset STREQUAL "project.txt")
    continue()
  endif()
  get_filename_component(folder ${DEST_DIR}/${asset} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE_DIR}/${asset} ${DEST_DIR}/${asset} ONLY_IF_DIFFERENT)
endforeach()
