# The program's texts, from resources/texts.txt, the file the build makes
# them from: a script names a text and never spells it, so that a text
# changes in one place. Texts come as the driver prints them: line breaks as
# the two characters \r and \n, exactly as the file writes them.

# Sets shell variables to texts by their names: e2e_texts UPDATE=kUpdateCaption
# ... A name the file lacks ends the run (in the calling shell, so that no
# check ever compares with an empty text).
e2e_texts() {
  local _pair _name _text
  for _pair in "$@"; do
    _name=${_pair#*=}
    _text=$(sed -n "s/^$_name = //p" "$E2E_ROOT/resources/texts.txt")
    [ -n "$_text" ] || e2e_fail "no text $_name in resources/texts.txt"
    printf -v "${_pair%%=*}" '%s' "$_text"
  done
}

# One text by its name, printed.
e2e_text() {
  local _one
  e2e_texts _one="$1"
  printf '%s' "$_one"
}

# Sets a shell variable to a text whose "%s" the program fills, with
# `value` in its place: e2e_fill VAR "$TEMPLATE" VALUE.
e2e_fill() {
  local _var=$1 _template=$2 _value=$3
  [[ $_template == *%s* ]] || e2e_fail "the text '$_template' has no %s to fill"
  printf -v "$_var" '%s' "${_template/\%s/"$_value"}"
}

# The captions of the two windows: the main window and the progress window.
e2e_texts MAIN_CAPTION=kForm1Caption PROGRESS_CAPTION=kForm2Caption
