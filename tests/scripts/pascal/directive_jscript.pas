#language JScript
// The directive on the first line switches a .pas file to JScript.
var s = "from JScript";
Print(s);   // expect: from JScript
