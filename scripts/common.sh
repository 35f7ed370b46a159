# What the set-up scripts share, sourced by them (not run): the line that reports a failure, and the one
# reading of the machine's apt configuration (scripts/setup.sh, scripts/build-toolkit.sh and
# scripts/check-fresh-machine.sh ask it; tests/package/test_setup_common.sh runs it over a table of
# configurations).
set -Eeuo pipefail
shopt -s inherit_errexit
report_failure() {
  local status=$1 statuses=$2 file=$3 line=$4 command=$5 where
  [ "$BASH_SUBSHELL" = 0 ] || return 0
  where="line $line"
  [ "$file" -ef "$0" ] || where="$where of ${file#"${top:-$PWD}/"}"
  if [ "$statuses" = "${statuses#* }" ]; then
    echo "${0##*/}: $where: '$command' failed with status $status" >&2
  else
    echo "${0##*/}: $where: a pipeline ending in '$command' failed with status $status" \
         "(its commands' statuses: $statuses)" >&2
  fi
}
trap 'report_failure $? "${PIPESTATUS[*]}" "${BASH_SOURCE[0]:-$0}" "$LINENO" "$BASH_COMMAND"' ERR

# Where apt reads its entries, as apt's own configuration says (APT_CONFIG and the Dir::Etc settings of
# apt.conf.d count, so a machine set up otherwise is read as apt reads it): sets apt_list to the file of
# one-line entries (/etc/apt/sources.list by default) and apt_parts to the folder of further files
# (/etc/apt/sources.list.d/, with its slash).
apt_files() {
  local found
  found=$(apt-config shell apt_list Dir::Etc::sourcelist/f apt_parts Dir::Etc::sourceparts/d)
  eval "$found"
}

# The apt configuration's entries, in apt's order (the file of one-line entries, then the *.list and
# *.sources files of the folder of parts by name; see apt_files), in both of its layouts: one-line entries
# ("deb [arch=amd64 signed-by=...] URI SUITE COMPONENT...") and deb822 stanzas (Types:, URIs:, Suites:,
# Components:, Enabled:, and options as fields, e.g. Signed-By:). One line per type, URI and suite,
# tab-separated: type (deb or deb-src), URI (without a trailing slash), suite, components (space-separated)
# and options in the one-line layout's syntax ("arch=amd64 signed-by=/usr/share/keyrings/x.gpg", or
# nothing). A repeated type, URI and suite adds its components to the first one's line. Left out:
# comments, disabled stanzas, CD/DVD entries, and an option whose value spans lines (a key written into
# Signed-By: itself), which the one-line layout cannot hold.
apt_entries() {
  local files=() f apt_list apt_parts
  apt_files
  if [ -f "$apt_list" ]; then files+=("$apt_list"); fi
  # apt reads the files of the folder of parts whose names hold only letters, digits, _ . and -.
  while IFS= read -r f; do
    if [ -f "$f" ] && [[ "${f##*/}" =~ ^[A-Za-z0-9_.-]+\.(list|sources)$ ]]; then files+=("$f"); fi
  done < <(printf '%s\n' "$apt_parts"* | LC_ALL=C sort)
  [ ${#files[@]} -gt 0 ] || return 0
  awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function add(type, uri, suite, comps, opts,   k, n, c, i) {
      sub(/\/+$/, "", uri)
      k = type "\t" uri "\t" suite
      if (!(k in comp)) { order[++count] = k; comp[k] = ""; opt[k] = opts }
      n = split(comps, c, /[ \t]+/)
      for (i = 1; i <= n; i++)
        if (c[i] != "" && index(" " comp[k] " ", " " c[i] " ") == 0) comp[k] = comp[k] (comp[k] == "" ? "" : " ") c[i]
    }
    # A deb822 stanza: its fields in field[] by lower-cased name, in the order of names[1..fields];
    # multi[] marks a value of several lines.
    function stanza(   i, f, opts, value, types, uris, suites, nt, nu, ns, t, u, s) {
      if (fields > 0 && ("types" in field) && tolower(field["enabled"]) != "no" && (field["uris"] !~ /^[ \t]*cdrom:/)) {
        opts = ""
        for (i = 1; i <= fields; i++) {
          f = names[i]
          if (f ~ /^(types|uris|suites|components|enabled)$/ || (f in multi)) continue
          value = trim(field[f]); gsub(/[ \t]+/, ",", value)
          if (f == "architectures") f = "arch"; else if (f == "languages") f = "lang"; else if (f == "targets") f = "target"
          opts = opts (opts == "" ? "" : " ") f "=" value
        }
        nt = split(trim(field["types"]), types, /[ \t]+/)
        nu = split(trim(field["uris"]), uris, /[ \t]+/)
        ns = split(trim(field["suites"]), suites, /[ \t]+/)
        for (t = 1; t <= nt; t++)
          if (types[t] == "deb" || types[t] == "deb-src")
            for (u = 1; u <= nu; u++)
              for (s = 1; s <= ns; s++) add(types[t], uris[u], suites[s], field["components"], opts)
      }
      for (f in field) delete field[f]
      for (f in multi) delete multi[f]
      fields = 0; name = ""
    }
    FNR == 1 { if (last ~ /\.sources$/) stanza(); last = FILENAME }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) stanza()
      else if ($0 ~ /^#/) ;
      else if ($0 ~ /^[ \t]/) { if (name != "") { field[name] = field[name] " " trim($0); multi[name] = 1 } }
      else if (match($0, /^[^:]+:/)) {
        name = tolower(trim(substr($0, 1, RLENGTH - 1)))
        if (!(name in field)) names[++fields] = name
        field[name] = trim(substr($0, RLENGTH + 1))
      }
      next
    }
    {
      line = $0; sub(/#.*/, "", line)
      n = split(trim(line), w, /[ \t]+/); i = 1
      if (w[1] != "deb" && w[1] != "deb-src") next
      type = w[i++]; opts = ""
      if (substr(w[i], 1, 1) == "[") {
        for (; i <= n; i++) { end = w[i] ~ /\]$/; opts = opts " " w[i]; if (end) break }
        i++; gsub(/\[|\]/, "", opts); opts = trim(opts); gsub(/[ \t]+/, " ", opts)
      }
      uri = w[i++]; suite = w[i++]; comps = ""
      for (; i <= n; i++) comps = comps " " w[i]
      if (uri != "" && uri !~ /^cdrom:/ && suite != "") add(type, uri, suite, comps, opts)
    }
    END {
      if (last ~ /\.sources$/) stanza()
      for (i = 1; i <= count; i++) print order[i] "\t" comp[order[i]] "\t" opt[order[i]]
    }' "${files[@]}"
}

# The entries of Debian's archive among apt_entries' binary ones: an http, https or file URI, a suite
# of this machine's release (its codename from /etc/os-release, or stable, oldstable, testing, unstable,
# sid) as it is or with -updates, -backports or -security, and main among the components. Other
# archives (a vendor's "nodistro main", "bookworm stable") stay out.
apt_debian_entries() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  apt_entries | awk -F'\t' -v codename="$codename" '
    BEGIN { release = "(stable|oldstable|testing|unstable|sid" (codename == "" ? "" : "|" codename) ")" }
    $1 == "deb" && $2 ~ /^(https?|file):/ && $3 ~ "^" release "(-updates|-backports|-security)?$" &&
      index(" " $4 " ", " main ") { print }'
}

# One-line deb-src entries for the Debian entries (apt_debian_entries), with their options, so that
# apt-get source finds the source packages of the archives the machine installs from.
apt_source_lines() {
  apt_debian_entries | awk -F'\t' '{ print "deb-src " ($5 == "" ? "" : "[" $5 "] ") $2 " " $3 " " $4 }'
}

# What scripts/setup.sh does when the configuration has no deb-src entry, so that the test corpus's
# source packages can be fetched (scripts/fetch-corpus.sh): writes apt_source_lines to derived-src.list
# in apt's folder of parts and prints a line naming it. Sets `derived` to that file, or to nothing when
# the configuration has deb-src entries of its own; with no Debian entry at all, apt_mirror's message
# ends the script.
apt_derive_sources() {
  local lines apt_list apt_parts
  derived=
  if apt_entries | awk -F'\t' '$1 == "deb-src" { found = 1 } END { exit !found }'; then return 0; fi
  lines=$(apt_source_lines)
  if [ -z "$lines" ]; then apt_mirror; fi
  apt_files
  derived=${apt_parts}derived-src.list
  echo "$lines" >"$derived"
  echo "setup: added $derived, deb-src entries copied from this machine's Debian entries, so that apt-get" \
       "source can fetch the test corpus"
}

# Sets `mirror` to the URI of the first Debian entry (apt_debian_entries) that is not a security
# archive's, or ends the script with its own message when the apt configuration has none.
apt_mirror() {
  local apt_list apt_parts
  mirror=$(apt_debian_entries | awk -F'\t' '$3 !~ /-security$/ && $2 !~ /security/ { print $2; exit }')
  [ -n "$mirror" ] && return 0
  apt_files
  echo "${0##*/}: no Debian mirror in this machine's apt configuration: $apt_list and" \
       "${apt_parts}*.list, *.sources have no enabled entry such as" \
       "'deb http://deb.debian.org/debian bookworm main' (see sources.list(5))" >&2
  exit 1
}
