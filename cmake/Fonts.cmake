# Font tables are generated here (see tools/). Until the generator is in
# place this defines an empty library so that the rest builds.
add_library(qh_fonts INTERFACE)
