#include "TesselPlugins/Formula/ExpressionSandbox.h"

#include <QtQml/QJSEngine>

namespace {

// Reflect.apply and the descriptor functions are taken before anything is wrapped or removed. A
// regular expression's matcher backtracks in native code where no interrupt reaches it, so no
// regular expression runs: RegExp's methods refuse, and so do the string methods that would run
// one (told apart by the brand check of the "source" getter, which a changed prototype does not
// fool), and the RegExp constructor refuses with the same word. A literal makes an object whose
// methods are these. The matcher's own step limit is no way out: where it stops it says "no match",
// a wrong answer, and a global replace or split calls it again at every position in native code.
const char *const guards
    = "(function(g,L,M,Q){"
      "var R=Reflect.apply,N=Object.getOwnPropertyNames,S=Object.getOwnPropertySymbols,"
      "D=Object.getOwnPropertyDescriptor,P=Object.defineProperty,T=RangeError,"
      "X=D(RegExp.prototype,'source').get;"
      "function re(v){if(v===null||(typeof v!=='object'&&typeof v!=='function'))return false;"
      "try{R(X,v,[]);return true;}catch(e){return false;}}"
      "function big(v){"
      "if(typeof v==='number')return v>L;"
      "if(typeof v==='string')return v.length>L;"
      "if(v!==null&&(typeof v==='object'||typeof v==='function')){var n=v.length;return typeof n==='number'&&n>L;}"
      "return false;}"
      "function guard(o,extra){N(o).concat(S(o)).forEach(function(k){"
      "var d=D(o,k);"
      "if(!d||typeof d.value!=='function'||k==='constructor'||!d.configurable)return;"
      "var f=d.value;"
      "P(o,k,{value:function(){"
      "if(big(this))throw new T(M);"
      "for(var i=0;i<arguments.length;++i)if(big(arguments[i]))throw new T(M);"
      "var m=extra&&extra(k,this,arguments);if(m)throw new T(m===true?M:m);"
      "return R(f,this,arguments);},"
      "writable:d.writable,enumerable:d.enumerable,configurable:d.configurable});});}"
      "guard(Array.prototype);guard(Array);guard(Object);guard(Function.prototype);guard(String);"
      "guard(String.prototype,function(k,s,a){"
      "if(k==='repeat')return String(s).length*Number(a[0])>L;"
      "if(k==='match'||k==='matchAll'||k==='search')return Q;"
      "return (k==='replace'||k==='replaceAll'||k==='split')&&re(a[0])?Q:false;});"
      "guard(RegExp.prototype,function(){return Q;});"
      "['RegExp','JSON','ArrayBuffer','SharedArrayBuffer','DataView','Atomics','Int8Array','Uint8Array','Uint8ClampedArray',"
      "'Int16Array','Uint16Array','Int32Array','Uint32Array','Float32Array','Float64Array','Reflect','Proxy',"
      "'Map','Set','WeakMap','WeakSet'].forEach(function(n){delete g[n];});"
      "g.RegExp=function RegExp(){throw new T(Q);};"
      "return true;})";

} // namespace

bool ExpressionSandbox::guardBuiltIns(QJSEngine &engine)
{
    const QJSValue install = engine.evaluate(QString::fromLatin1(guards));
    if (!install.isCallable())
        return false;
    const QJSValue done = install.call(
        {engine.globalObject(), QJSValue(sizeLimit), QJSValue(refusal()), QJSValue(regularExpressionRefusal())});
    return done.isBool() && done.toBool();
}

QString ExpressionSandbox::refusal()
{
    return QStringLiteral("a built-in was asked for more than %1 elements").arg(qint64(sizeLimit));
}

QString ExpressionSandbox::regularExpressionRefusal()
{
    return QStringLiteral("regular expressions cannot run in an expression");
}

bool ExpressionSandbox::isRefusal(const QJSValue &value)
{
    if (!value.isError())
        return false;
    const QString message = value.property(QStringLiteral("message")).toString();
    return message == refusal() || message == regularExpressionRefusal();
}

bool ExpressionSandbox::isRegularExpressionRefusal(const QJSValue &value)
{
    return value.isError() && value.property(QStringLiteral("message")).toString() == regularExpressionRefusal();
}

QJSValue ExpressionSandbox::compile(
    const QJSValue &functionConstructor, const QStringList &parameters, const QString &expression)
{
    QJSValueList arguments;
    for (const QString &parameter : parameters)
        arguments.append(QJSValue(parameter));
    arguments.append(QJSValue(QStringLiteral("return (") + expression + QStringLiteral(");")));
    return functionConstructor.call(arguments);
}
