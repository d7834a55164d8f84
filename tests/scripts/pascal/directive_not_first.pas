 #language JScript
// A directive counts only at the very first byte: here the file stays PascalScript.
// expect error: 1:2: 'BEGIN' expected
