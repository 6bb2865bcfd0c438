#!/usr/bin/env bash
# Sourced by bench/run.sh: what it knows of the workloads, all of it from
# what bench-gen describes ($gen, built), and the scripts that sqlite3 and
# coreutils run on them (writing into $tmp).
# The settings and the figures are bench/run.sh's globals.
# shellcheck disable=SC2154

# load_workloads: the schema of every workload as bench-gen describes it:
# all_workloads in its order, relations[W] ("R S", in query order) and
# attrs[W.REL] ("k int,a char(8),b int"). Checks the chosen workloads.
declare -A relations attrs
load_workloads() {
  local schema w rel list
  schema=$("$gen" --describe </dev/null) || die "bench-gen cannot describe the workloads"
  all_workloads=""
  while IFS=$'\t' read -r w rel list; do
    case " $all_workloads " in *" $w "*) ;; *) all_workloads+="${all_workloads:+ }$w" ;; esac
    relations[$w]+="${relations[$w]:+ }$rel"
    attrs[$w.$rel]=$list
  done <<<"$schema"
  for w in $workloads; do
    case " $all_workloads " in *" $w "*) ;; *) die "unknown workload '$w'" ;; esac
  done
}

# names_of W REL: the attribute names of REL in W, one per line.
names_of() {
  local list a
  IFS=, read -r -a list <<<"${attrs[$1.$2]}"
  for a in "${list[@]}"; do echo "${a%% *}"; done
}

# result_attrs W: the attributes of W's result ("k int"), one per line: the
# first relation's, then each next one's that are new.
result_attrs() {
  local w=$1 rel a list seen=" "
  for rel in ${relations[$w]}; do
    IFS=, read -r -a list <<<"${attrs[$w.$rel]}"
    for a in "${list[@]}"; do
      case "$seen" in *" ${a%% *} "*) continue ;; esac
      seen+="${a%% *} "
      echo "$a"
    done
  done
}

# result_header W: the header line of W's result in reljoin's output file.
result_header() {
  local cols=()
  mapfile -t cols < <(result_attrs "$1")
  local IFS=,
  echo "result(${cols[*]})"
}

# csv_header W: the header line of W's result as CSV: the names alone.
csv_header() {
  local cols=() a
  while IFS= read -r a; do cols+=("${a%% *}"); done < <(result_attrs "$1")
  local IFS=,
  echo "${cols[*]}"
}

# select_of W: W's query in SQL: each relation joined by NATURAL JOIN where
# it shares a name with those before it, CROSS JOIN where it shares none.
select_of() {
  local w=$1 rel name seen=" " sql="" shares
  for rel in ${relations[$w]}; do
    shares=0
    for name in $(names_of "$w" "$rel"); do
      case "$seen" in *" $name "*) shares=1 ;; esac
    done
    if [ -z "$sql" ]; then
      sql="SELECT * FROM $rel"
    elif [ "$shares" -eq 1 ]; then
      sql+=" NATURAL JOIN $rel"
    else
      sql+=" CROSS JOIN $rel"
    fi
    for name in $(names_of "$w" "$rel"); do seen+="$name "; done
  done
  echo "$sql;"
}

# join_pipeline W: the coreutils pipeline of W, reading each relation's
# rows, sorted on their first field, from "$fifos/REL"; status 1 when join
# cannot compute W: each relation after the first must share exactly one
# name with those before it, its own first attribute, and the first two
# relations their first attributes. join puts the key first, which it is in
# the first relation, and -o keeps reljoin's column order after that.
join_pipeline() {
  local w=$1 rel name i key shared o pipeline="" cols=() own=() n=0
  for rel in ${relations[$w]}; do
    mapfile -t own < <(names_of "$w" "$rel")
    n=$((n + 1))
    if [ "$n" -eq 1 ]; then
      cols=("${own[@]}")
      pipeline="join -t, \"\$fifos/$rel\""
      continue
    fi
    shared=0
    key=0
    for i in "${!cols[@]}"; do
      for name in "${own[@]}"; do
        if [ "$name" = "${cols[i]}" ]; then
          shared=$((shared + 1))
          key=$((i + 1))
        fi
      done
    done
    if [ "$shared" -ne 1 ] || [ "${cols[key - 1]}" != "${own[0]}" ]; then return 1; fi
    if [ "$n" -eq 2 ]; then
      [ "$key" -eq 1 ] || return 1
      pipeline+=" \"\$fifos/$rel\""
    else
      o=""
      for ((i = 1; i <= ${#cols[@]}; i++)); do o+="${o:+,}1.$i"; done
      for ((i = 2; i <= ${#own[@]}; i++)); do o+=",2.$i"; done
      pipeline+=" | sort -t, -k$key,$key |"$'\n'"  join -t, -1 $key -2 1 -o $o - \"\$fifos/$rel\""
    fi
    cols+=("${own[@]:1}")
  done
  [ "$n" -ge 2 ] || return 1
  echo "$pipeline"
}

# write_scripts W DIR: the sqlite3 and coreutils scripts of workload W, whose
# data are in DIR, writing into DIR/out. Both give the columns in reljoin's
# order: the left relation's, then the right one's without the shared one.
# shellcheck disable=SC2016  # the coreutils script expands its own variables
write_scripts() {
  local w=$1 dir=$2 od=$2/out rel pipeline
  {
    echo "PRAGMA temp_store=memory;"
    for rel in ${relations[$w]}; do echo ".import --csv \"$dir/$rel.csv\" $rel"; done
    echo ".mode list"
    echo ".separator ,"
    echo ".output \"$od/sqlite3.txt\""
    select_of "$w"
    echo ".output stdout"
  } >"$od/sqlite3.sql"

  pipeline=$(join_pipeline "$w") || return 0
  {
    echo "set -euo pipefail"
    echo "export LC_ALL=C"
    printf 'cd %q\n' "$dir"
    printf 'fifos=%q\n' "$tmp/fifos"
    echo 'rm -rf "$fifos" && mkdir "$fifos"'
    echo 'pids=()'
    for rel in ${relations[$w]}; do
      echo "mkfifo \"\$fifos/$rel\""
      echo "sort -t, -k1,1 $rel.rows >\"\$fifos/$rel\" & pids+=(\$!)"
    done
    echo "$pipeline >out/coreutils.txt"
    echo 'for pid in "${pids[@]}"; do wait "$pid"; done'
  } >"$od/coreutils.sh"
}
