#!/usr/bin/env bash
# Fills DIR with links to the programs that a fresh Debian machine has once
# the README's packages are installed: those of the packages that every
# Debian system has (essential, or of priority required) and of the README's
# packages with everything they pull in (Depends, Pre-Depends and
# Recommends, as apt installs them), as far as they are installed here.
# Running the suite with PATH=DIR shows what it does where no other tool is
# installed. Each further NAME given is left out as well, for a tool that
# such a machine has but another may lack.
#   tools/bare-path.sh DIR [NAME...]
set -euo pipefail
dir=$1
shift
readme_packages=(g++ cmake libgtest-dev)

declare -A installed provider wanted
while IFS=$'\t' read -r name status provides; do
  [ "$status" = "install ok installed" ] || continue
  installed[$name]=1
  # A virtual package (such as c-compiler) stands for one that provides it.
  IFS=',' read -ra provided <<<"$provides"
  for p in "${provided[@]}"; do
    p=${p%%(*}
    p=${p// /}
    [ -n "$p" ] && provider[$p]=$name
  done
done < <(dpkg-query -W -f='${Package}\t${Status}\t${Provides}\n')

queue=("${readme_packages[@]}")
while IFS=$'\t' read -r name essential priority; do
  if [ -n "${installed[$name]:-}" ] && { [ "$essential" = yes ] || [ "$priority" = required ]; }; then
    queue+=("$name")
  fi
done < <(dpkg-query -W -f='${Package}\t${Essential}\t${Priority}\n')

# The first installed alternative of each dependency, as apt would have
# chosen it.
while [ ${#queue[@]} -gt 0 ]; do
  name=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${wanted[$name]:-}" ] || continue
  if [ -z "${installed[$name]:-}" ]; then
    echo "bare-path: $name is not installed" >&2
    exit 1
  fi
  wanted[$name]=1
  depends=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}, ${Recommends}' "$name")
  IFS=',' read -ra groups <<<"$depends"
  for group in "${groups[@]}"; do
    IFS='|' read -ra choices <<<"$group"
    for choice in "${choices[@]}"; do
      choice=${choice%%(*}
      choice=${choice// /}
      choice=${choice%:any}
      [ -n "$choice" ] || continue
      if [ -n "${installed[$choice]:-}" ]; then
        queue+=("$choice")
        break
      elif [ -n "${provider[$choice]:-}" ]; then
        queue+=("${provider[$choice]}")
        break
      fi
    done
  done
done

# The programs are what those packages put in the folders of a default PATH,
# and every link there (an alternative such as awk or c++) that leads to one.
declare -A allowed
for name in "${!wanted[@]}"; do
  while IFS= read -r file; do
    case $file in
      /bin/* | /sbin/* | /usr/bin/* | /usr/sbin/*)
        if [ -f "$file" ] && [ -x "$file" ]; then allowed[$(readlink -f "$file")]=1; fi
        ;;
    esac
  done < <(dpkg-query -L "$name" 2>/dev/null)
done
declare -A hidden
for name in "$@"; do hidden[$name]=1; done

mkdir -p "$dir"
for folder in /usr/bin /usr/sbin /bin /sbin; do
  [ -d "$folder" ] || continue
  for file in "$folder"/*; do
    name=${file##*/}
    [ -z "${hidden[$name]:-}" ] || continue
    [ -e "$dir/$name" ] && continue
    target=$(readlink -f "$file")
    if [ -n "${allowed[$target]:-}" ]; then ln -s "$target" "$dir/$name"; fi
  done
done
