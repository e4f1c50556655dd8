# Sourced by the build-mingw-*.sh scripts.

# unpack_debian_source WORK PACKAGE VERSION: unpacks the Debian source package
# PACKAGE=VERSION below WORK and prints its folder. A private apt
# configuration lists the system's own archives as source archives; the
# system's lists and settings stay as they are.
unpack_debian_source() {
  local work=$1 package=$2 version=$3 file source_dir
  mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$work/apt/sources/$(basename "$file")"
  done
  local apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$work/apt/sources"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt/cache"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${apt_options[@]}" update -qq >&2 || return 1
  (cd "$work" && apt-get "${apt_options[@]}" source -qq "$package=$version" >&2) || return 1
  source_dir=$(find "$work" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  [ -n "$source_dir" ] || { echo "no $package source unpacked" >&2; return 1; }
  echo "$source_dir"
}
